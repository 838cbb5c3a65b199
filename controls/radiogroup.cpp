/*
 * Builds a column of radio buttons whose ids in the button group equal their positions in m_items,
 * so the checked id is the item index.
 */
#include "controls/radiogroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent)
    , m_group(new QButtonGroup(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(0);
    for (const QString& text : items) {
        auto* button = new QRadioButton(text, this);
        m_group->addButton(button, int(m_items.size()));
        m_items.append(button);
        layout->addWidget(button);
    }
    // Going from item 0 to 2 toggles both buttons; only the one turned on is reported, so clearing
    // the selection emits nothing.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) {
            emit itemIndexChanged(id);
        }
    });
}

int TRadioGroup::itemIndex() const
{
    return m_group->checkedId();
}

void TRadioGroup::setItemIndex(int index)
{
    if (QRadioButton* button = item(index)) {
        button->setChecked(true);
    } else if (QAbstractButton* checked = m_group->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted meanwhile.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}
