/*
 * Small Qt widgets and a helper: a framed panel that paints a centred, wrapped caption; a
 * radio-button group whose button ids are their positions in the item list; and a function that
 * places fixed-size OK and Cancel buttons on a dialog.
 */
#include "ui/Controls.h"

#include <QButtonGroup>
#include <QDialog>
#include <QPushButton>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ui {

TCaptionPanel::TCaptionPanel(QWidget* Parent) : QFrame(Parent) { setFrameShape(QFrame::StyledPanel); }

void TCaptionPanel::SetCaption(const QString& Text) {
    FCaption = Text;
    update();
}

void TCaptionPanel::paintEvent(QPaintEvent* Event) {
    QFrame::paintEvent(Event);
    // With an empty caption only the frame is painted.
    if (FCaption.isEmpty()) return;
    QPainter painter(this);
    painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextWordWrap, FCaption);
}

TRadioGroup::TRadioGroup(QWidget* Parent)
    : QGroupBox(Parent), FGroup(new QButtonGroup(this)), FLayout(new QVBoxLayout(this)) {
    // Clicks emit ItemIndexChanged with the button id, which is its item index.
    connect(FGroup, &QButtonGroup::idClicked, this, &TRadioGroup::ItemIndexChanged);
}

void TRadioGroup::SetItems(const QStringList& Items) {
    // The selection is kept by index across the rebuild. If the new list is shorter than that
    // index, the selection is cleared.
    const int selected = ItemIndex();
    for (QAbstractButton* b : FGroup->buttons()) {
        FGroup->removeButton(b);
        delete b;
    }
    for (int i = 0; i < Items.size(); ++i) {
        auto* button = new QRadioButton(Items[i], this);
        // The id equals the position, so checkedId gives the item index, or -1 when nothing is
        // checked.
        FGroup->addButton(button, i);
        FLayout->addWidget(button);
    }
    SetItemIndex(selected);
}

int TRadioGroup::Count() const { return static_cast<int>(FGroup->buttons().size()); }

QString TRadioGroup::Item(int Index) const {
    QAbstractButton* b = FGroup->button(Index);
    return b != nullptr ? b->text() : QString();
}

void TRadioGroup::SetItem(int Index, const QString& Text) {
    if (QAbstractButton* b = FGroup->button(Index)) b->setText(Text);
}

int TRadioGroup::ItemIndex() const { return FGroup->checkedId(); }

void TRadioGroup::SetItemIndex(int Index) {
    if (QAbstractButton* b = FGroup->button(Index)) {
        b->setChecked(true);
    } else if (QAbstractButton* checked = FGroup->checkedButton()) {
        // An exclusive group will not uncheck its checked button, so exclusivity is lifted for a
        // moment. Any index without a button, such as -1, clears the selection this way.
        FGroup->setExclusive(false);
        checked->setChecked(false);
        FGroup->setExclusive(true);
    }
}

std::pair<QPushButton*, QPushButton*> AddOkCancel(QDialog* Dialog, QPoint Ok, QPoint Cancel) {
    constexpr int Width = 75, Height = 25;
    auto* ok = new QPushButton("OK", Dialog);
    auto* cancel = new QPushButton("Cancel", Dialog);
    ok->setGeometry(Ok.x(), Ok.y(), Width, Height);
    cancel->setGeometry(Cancel.x(), Cancel.y(), Width, Height);
    // Neither button becomes the default that Enter presses.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    QObject::connect(ok, &QPushButton::clicked, Dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
    return {ok, cancel};
}

}  // namespace ui
