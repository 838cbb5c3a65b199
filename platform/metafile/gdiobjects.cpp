/*
 * Compares logical fonts and keeps the table of objects that metafile records refer to by index.
 * Slots are filled at a stated index or at the lowest free one: with 0 to 2 taken and 1 removed,
 * putFirstFree gives 1, then 3. Removed slots are emptied, not erased, so the other indexes stay
 * valid.
 */
#include "platform/metafile/gdiobjects.h"

namespace metafile {

bool sameLogicalFont(const GdiFont& a, const GdiFont& b)
{
    return a.height == b.height && a.width == b.width && a.escapement == b.escapement && a.weight == b.weight
           && a.italic == b.italic && a.underline == b.underline && a.strikeOut == b.strikeOut
           && a.charSet == b.charSet && a.pitchAndFamily == b.pitchAndFamily && a.face == b.face;
}

bool ObjectTable::put(quint32 index, GdiObject object)
{
    if (index >= kMaxObjects) {
        return false;
    }
    if (index >= m_objects.size()) {
        m_objects.resize(index + 1);
    }
    m_objects[index] = std::move(object);
    return true;
}

bool ObjectTable::putFirstFree(GdiObject object)
{
    quint32 index = m_next;
    if (!m_free.empty()) {
        index = *m_free.begin();
        m_free.erase(m_free.begin());
    } else if (m_next >= kMaxObjects) {
        return false;
    } else {
        ++m_next;
    }
    return put(index, std::move(object));
}

// Null for an unknown or emptied slot. The pointer is into the vector, so a later put that grows
// the table invalidates it.
const GdiObject* ObjectTable::get(quint32 index) const
{
    if (index >= m_objects.size() || std::holds_alternative<std::monostate>(m_objects[index])) {
        return nullptr;
    }
    return &m_objects[index];
}

void ObjectTable::remove(quint32 index)
{
    if (index >= m_objects.size()) {
        return;
    }
    m_objects[index] = std::monostate{};
    if (index < m_next) {
        m_free.insert(index);
    }
}

} // namespace metafile
