#pragma once
// Controls that the forms need and Qt lacks: a panel that shows a caption
// behind its children, and a radio group (a framed list of choices with one
// selected index).

#include <QFrame>
#include <QGroupBox>
#include <QString>
#include <QStringList>

#include <QPoint>
#include <utility>

class QButtonGroup;
class QDialog;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace ui {

class TCaptionPanel : public QFrame {
    Q_OBJECT
public:
    explicit TCaptionPanel(QWidget* Parent = nullptr);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Text);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString FCaption;
};

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* Parent = nullptr);

    void SetItems(const QStringList& Items);
    int Count() const;
    QString Item(int Index) const;
    void SetItem(int Index, const QString& Text);
    // The selected choice, -1 for none.
    int ItemIndex() const;
    void SetItemIndex(int Index);

signals:
    void ItemIndexChanged(int Index);

private:
    QButtonGroup* FGroup;
    QVBoxLayout* FLayout;
};

// The OK and Cancel buttons of a dialog at their places: OK accepts, Cancel
// rejects, and Enter in another control presses neither on its own.
std::pair<QPushButton*, QPushButton*> AddOkCancel(QDialog* Dialog, QPoint Ok, QPoint Cancel);

}  // namespace ui
