// The list table, the list overrides and the bullets they give the
// paragraphs' list text.
#include "platform/rtf/rtfinterpreter.h"

#include <algorithm>
#include <utility>

namespace rtf {

namespace {

// Lists and overrides past this many are damage; they are not kept.
constexpr size_t kMaxLists = 4096;

} // namespace

void Interpreter::listKeyword(Kw kw, const Token& token)
{
    std::vector<ListDef>& defs = m_readingOverrides ? m_overrides : m_lists;
    switch (kw) {
    case Kw::List:
    case Kw::ListOverride:
        m_listLevel = -1;
        if (defs.size() < kMaxLists) {
            defs.emplace_back();
        }
        return;
    case Kw::ListId:
        if (defs.empty()) {
            return;
        }
        if (m_readingOverrides) {
            defs.back().listId = token.param;
        } else {
            defs.back().id = token.param;
            m_listIndex.insert(token.param, defs.size() - 1);
        }
        return;
    case Kw::Ls:
        if (m_readingOverrides && !defs.empty()) {
            defs.back().id = token.param;
            m_overrideIndex.insert(token.param, defs.size() - 1);
        }
        return;
    case Kw::Lfolevel:
        // Each \lfolevel stands for the level of its place in the override.
        m_listLevel = -1;
        if (m_readingOverrides && !defs.empty()) {
            ++defs.back().levelCount;
        }
        return;
    case Kw::ListLevel:
        m_listLevel = -1;
        if (defs.empty()) {
            return;
        }
        if (m_readingOverrides) {
            m_listLevel = defs.back().levelCount - 1;
        } else {
            m_listLevel = defs.back().levelCount++;
        }
        if (m_listLevel >= static_cast<int>(defs.back().levels.size())) {
            m_listLevel = -1;
        }
        return;
    case Kw::LevelText:
        top().destination = Destination::LevelText;
        m_levelTextLength = -1;
        m_levelTextChars = 0;
        if (ListLevelDef* level = currentListLevel()) {
            level->defined = true;
            level->bullet = 0;
        }
        return;
    case Kw::F:
        if (ListLevelDef* level = currentListLevel()) {
            level->font = token.param;
        }
        return;
    case Kw::SkipDest:
        top().destination = Destination::Skip;
        return;
    default:
        return;
    }
}

ListLevelDef* Interpreter::currentListLevel()
{
    std::vector<ListDef>& defs = m_readingOverrides ? m_overrides : m_lists;
    if (defs.empty() || m_listLevel < 0 || m_listLevel >= static_cast<int>(defs.back().levels.size())) {
        return nullptr;
    }
    return &defs.back().levels[static_cast<size_t>(m_listLevel)];
}

// The level text starts with its length; a bullet level's text is one
// character, given as \uN.
void Interpreter::levelTextBytes(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (m_levelTextLength < 0) {
            m_levelTextLength = static_cast<unsigned char>(c);
        } else {
            ++m_levelTextChars;
        }
    }
}

void Interpreter::levelTextChar(char16_t value)
{
    ListLevelDef* level = currentListLevel();
    if (level != nullptr && m_levelTextLength == 1 && m_levelTextChars == 0) {
        level->bullet = value;
    }
    ++m_levelTextChars;
}

ListBullet Interpreter::listBullet(const ParaState& para) const
{
    if (para.listOverride <= 0 || para.listLevel < 0 || para.listLevel >= 9) {
        return {};
    }
    const auto level = static_cast<size_t>(para.listLevel);
    // Found by index, not by search: a paragraph's bullet costs the same
    // however many lists a document defines.
    const auto override = m_overrideIndex.constFind(para.listOverride);
    if (override == m_overrideIndex.constEnd()) {
        return {};
    }
    const ListDef& overrideDef = m_overrides[*override];
    const ListLevelDef* def = &overrideDef.levels[level];
    if (!def->defined) {
        const auto list = m_listIndex.constFind(overrideDef.listId);
        if (list == m_listIndex.constEnd()) {
            return {};
        }
        def = &m_lists[*list].levels[level];
    }
    ListBullet bullet{def->bullet, def->font};
    // Writers give a symbol font's bullet as the private-use code the font
    // maps its glyph to (U+F0B7 for Symbol's bullet). Without a pictographic
    // font to read it by, the code says less than the list text.
    if (bullet.character >= 0xF020 && bullet.character <= 0xF0FF) {
        const int codePage = m_fonts.value(def->font).codePage;
        if (!isPictographic(codePage)) {
            return {};
        }
        bullet.character = pictographGlyph(codePage, static_cast<unsigned char>(bullet.character - 0xF000));
    }
    return bullet;
}

void Interpreter::releaseListText()
{
    if (!m_listTextPending) {
        return;
    }
    m_listTextPending = false;
    std::vector<std::pair<QString, CharState>> runs = std::exchange(m_listRuns, {});
    if (const ListBullet bullet = listBullet(top().para); bullet.character != 0) {
        // The list text is the bullet as the writer drew it and a tab: the
        // bullet's characters give way to the level's, in the level's font.
        const auto isSpace = [](QChar c) { return c == u'\t' || c.isSpace(); };
        for (size_t i = 0; i < runs.size(); ++i) {
            QString& text = runs[i].first;
            const auto first = std::find_if_not(text.cbegin(), text.cend(), isSpace);
            if (first == text.cend()) {
                continue;
            }
            const auto last = std::find_if(first, text.cend(), isSpace);
            const CharState state = runs[i].second;
            CharState bulletState = state;
            if (bullet.font >= 0) {
                bulletState.font = bullet.font;
            }
            bulletState.standIn = isPictographic(codePageOf(bulletState.font)) && !isFontOwnCode(bullet.character);
            QString after = text.sliced(last - text.cbegin());
            text.truncate(first - text.cbegin());
            const auto at = runs.begin() + static_cast<std::ptrdiff_t>(i) + 1;
            runs.insert(runs.insert(at, {std::move(after), state}), {QString(QChar(bullet.character)), bulletState});
            break;
        }
    }
    for (const auto& [text, state] : runs) {
        if (!text.isEmpty()) {
            appendRun(text, state);
        }
    }
}

} // namespace rtf
