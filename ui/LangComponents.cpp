#include "ui/LangComponents.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVariant>

#include "ui/Controls.h"

namespace ui {

namespace {

// Holds the form's widget as a QObject*. OwnerForm turns it back into a form with dynamic_cast, so
// this works only when that widget's class also derives from TLangForm.
constexpr const char* OwnerProperty = "langOwner";
// Stored as an int. It takes precedence over every class test in LangKindOf.
constexpr const char* KindProperty = "langKind";
// The caption of a tab page while it is out of its tab control.
constexpr const char* TakenOutCaptionProperty = "langTakenOutCaption";
// A custom item data role on QListWidget items that holds a list view's image index, written by
// SetImageIndex and read by EntryKeyNumber.
constexpr int ImageIndexRole = Qt::UserRole + 1;

// QTabWidget keeps its pages in an inner QStackedWidget, so a page's parent is the stack and the
// stack's parent is the tab widget. The indexOf test gives nullptr for a widget that has those
// parents but is not among the tabs.
QTabWidget* PageControlOf(QObject* Page) {
    auto* widget = qobject_cast<QWidget*>(Page);
    if (widget == nullptr) return nullptr;
    auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
    if (stack == nullptr) return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    return tabs != nullptr && tabs->indexOf(widget) >= 0 ? tabs : nullptr;
}

// Tree nodes in pre-order: the node at Index, or nullptr.
QTreeWidgetItem* NodeAt(QTreeWidget* Tree, int Index) {
    // Each call walks again from the first node. For a root A with children B and C, the order is
    // A=0, B=1, C=2, so NodeAt(tree, 2) gives C and NodeAt(tree, 3) gives nullptr.
    int position = 0;
    QTreeWidgetItemIterator it(Tree);
    for (; *it != nullptr; ++it, ++position) {
        if (position == Index) return *it;
    }
    return nullptr;
}

// Counts every node, including children of collapsed nodes, in the same pre-order as NodeAt, so
// indices 0 to count-1 are valid there.
int NodeCount(QTreeWidget* Tree) {
    int count = 0;
    for (QTreeWidgetItemIterator it(Tree); *it != nullptr; ++it) ++count;
    return count;
}

// Gives nullptr when the parent is missing or is not a widget. The callers then read no caption
// and write none.
QWidget* CaptionHolder(QObject* Component) {
    // The window-caption stand-ins have the form's widget as their parent.
    return qobject_cast<QWidget*>(Component->parent());
}

}  // namespace

// Self is stored and not owned; the form's widget is also this object through its second base.
TLangForm::TLangForm(QWidget* Self, std::string ClassName) : FSelf(Self), FClassName(std::move(ClassName)) {}

TLangForm::~TLangForm() = default;

std::string TLangForm::FormName() const { return FSelf->objectName().toStdString(); }

// The objectName set here is the name under which the engines and SentenceLabel find the
// component. Calling Own twice with the same component lists it twice.
void TLangForm::OwnObject(QObject* Component, const char* Name) {
    Component->setObjectName(QString::fromUtf8(Name));
    Component->setProperty(OwnerProperty, QVariant::fromValue(static_cast<QObject*>(FSelf)));
    FComponents.push_back(Component);
}

TLangForm* AsLangForm(QObject* Component) { return dynamic_cast<TLangForm*>(Component); }

// Gives nullptr for a null component, for one never owned, and when the stored owner is not a
// TLangForm.
TLangForm* OwnerForm(const QObject* Component) {
    if (Component == nullptr) return nullptr;
    const QVariant owner = Component->property(OwnerProperty);
    return owner.isValid() ? AsLangForm(owner.value<QObject*>()) : nullptr;
}

void SetLangKind(QObject* Component, TLangKind Kind) {
    Component->setProperty(KindProperty, static_cast<int>(Kind));
}

// The order of the tests matters. TRadioGroup is tested before QGroupBox, from which it derives.
// QCheckBox, QRadioButton and QToolButton are tested before QAbstractButton. A QListWidget without
// a mark counts as SkinListBox, so ListView and ListBox need SetLangKind. A QTabWidget itself
// gives None, while its QTabBar gives TabControl. The tab page test comes last because a page can
// be any widget.
TLangKind LangKindOf(QObject* Component) {
    if (Component == nullptr) return TLangKind::None;
    const QVariant marked = Component->property(KindProperty);
    if (marked.isValid()) return static_cast<TLangKind>(marked.toInt());
    if (AsLangForm(Component) != nullptr) return TLangKind::Form;
    if (qobject_cast<QAction*>(Component) || qobject_cast<QMenu*>(Component)) return TLangKind::MenuItem;
    if (qobject_cast<TCaptionPanel*>(Component)) return TLangKind::Panel;
    if (qobject_cast<TRadioGroup*>(Component)) return TLangKind::RadioGroup;
    if (qobject_cast<QGroupBox*>(Component)) return TLangKind::GroupBox;
    if (qobject_cast<QTabBar*>(Component)) return TLangKind::TabControl;
    if (qobject_cast<QLabel*>(Component)) return TLangKind::Label;
    if (qobject_cast<QCheckBox*>(Component)) return TLangKind::CheckBox;
    if (qobject_cast<QRadioButton*>(Component)) return TLangKind::RadioButton;
    if (qobject_cast<QToolButton*>(Component)) return TLangKind::SpeedButton;
    if (qobject_cast<QAbstractButton*>(Component)) return TLangKind::Button;
    if (qobject_cast<QComboBox*>(Component)) return TLangKind::ComboBox;
    if (qobject_cast<QTreeWidget*>(Component)) return TLangKind::TreeView;
    if (qobject_cast<QListWidget*>(Component)) return TLangKind::SkinListBox;
    if (PageControlOf(Component) != nullptr) return TLangKind::TabSheet;
    return TLangKind::None;
}

// The caption is saved before removeTab, and the page is marked TabSheet. That way LangKindOf
// still reports a tab sheet after PageControlOf stops finding the tab widget.
void TakeOutTabPage(QTabWidget* Tabs, QWidget* Page) {
    const int index = Tabs->indexOf(Page);
    if (index < 0) return;
    Page->setProperty(TakenOutCaptionProperty, Tabs->tabText(index));
    SetLangKind(Page, TLangKind::TabSheet);
    Tabs->removeTab(index);
}

// Clearing the property afterwards makes Caption read the tab text again. If Index is out of
// range, QTabWidget::insertTab appends the tab. A page that was never taken out has no saved
// caption and is inserted with an empty text.
void ReturnTabPage(QTabWidget* Tabs, int Index, QWidget* Page) {
    if (Tabs->indexOf(Page) >= 0) return;
    Tabs->insertTab(Index, Page, Page->property(TakenOutCaptionProperty).toString());
    Page->setProperty(TakenOutCaptionProperty, QVariant());
}

QObject* CreateWindowCaption(QWidget* Form, TLangKind Kind) {
    auto* standIn = new QObject(Form);
    SetLangKind(standIn, Kind);
    return standIn;
}

// For a tab page, the tab text is used while the page is in its tab control, and the saved caption
// while it is out. A page in neither state gives nullopt. Kinds without a case fall through to the
// class chain; for example, a TRadioGroup gives its group box title and a QComboBox gives nullopt.
std::optional<QString> Caption(QObject* Component) {
    if (Component == nullptr) return std::nullopt;
    switch (LangKindOf(Component)) {
        case TLangKind::Form:
            return AsLangForm(Component)->FormWidget()->windowTitle();
        case TLangKind::TitleBar:
        case TLangKind::SkinForm:
            if (QWidget* holder = CaptionHolder(Component)) return holder->windowTitle();
            return std::nullopt;
        case TLangKind::TabSheet:
            if (QTabWidget* tabs = PageControlOf(Component))
                return tabs->tabText(tabs->indexOf(static_cast<QWidget*>(Component)));
            if (const QVariant held = Component->property(TakenOutCaptionProperty); held.isValid())
                return held.toString();
            return std::nullopt;
        default:
            break;
    }
    if (auto* panel = qobject_cast<TCaptionPanel*>(Component)) return panel->Caption();
    if (auto* group = qobject_cast<QGroupBox*>(Component)) return group->title();
    if (auto* label = qobject_cast<QLabel*>(Component)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(Component)) return button->text();
    if (auto* action = qobject_cast<QAction*>(Component)) return action->text();
    if (auto* menu = qobject_cast<QMenu*>(Component)) return menu->title();
    return std::nullopt;
}

// Mirrors Caption case for case, so any component that Caption reads is written here in the same
// place.
void SetCaption(QObject* Component, const QString& Text) {
    if (Component == nullptr) return;
    switch (LangKindOf(Component)) {
        case TLangKind::Form:
            AsLangForm(Component)->FormWidget()->setWindowTitle(Text);
            return;
        case TLangKind::TitleBar:
        case TLangKind::SkinForm:
            if (QWidget* holder = CaptionHolder(Component)) holder->setWindowTitle(Text);
            return;
        case TLangKind::TabSheet:
            if (QTabWidget* tabs = PageControlOf(Component)) {
                tabs->setTabText(tabs->indexOf(static_cast<QWidget*>(Component)), Text);
            } else if (Component->property(TakenOutCaptionProperty).isValid()) {
                // A page that is out gets only its saved caption updated, and ReturnTabPage shows
                // that text. A page out of its control that was never taken out through
                // TakeOutTabPage drops the text.
                Component->setProperty(TakenOutCaptionProperty, Text);
            }
            return;
        default:
            break;
    }
    if (auto* panel = qobject_cast<TCaptionPanel*>(Component)) {
        panel->SetCaption(Text);
    } else if (auto* group = qobject_cast<QGroupBox*>(Component)) {
        group->setTitle(Text);
    } else if (auto* label = qobject_cast<QLabel*>(Component)) {
        // Texts from language files are shown as they stand, never as markup.
        label->setTextFormat(Qt::PlainText);
        // The format is set before the text so the new text is never interpreted as rich text.
        label->setText(Text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(Component)) {
        button->setText(Text);
    } else if (auto* action = qobject_cast<QAction*>(Component)) {
        // A separator's item in a language file ("-") is no caption: a
        // style may draw a separator's text.
        if (!action->isSeparator()) action->setText(Text);
    } else if (auto* menu = qobject_cast<QMenu*>(Component)) {
        menu->setTitle(Text);
    }
}

std::optional<QString> Hint(QObject* Component) {
    if (auto* action = qobject_cast<QAction*>(Component)) return action->toolTip();
    if (auto* widget = qobject_cast<QWidget*>(Component)) return widget->toolTip();
    return std::nullopt;
}

void SetHint(QObject* Component, const QString& Text) {
    if (auto* action = qobject_cast<QAction*>(Component)) {
        action->setToolTip(Text);
    } else if (auto* widget = qobject_cast<QWidget*>(Component)) {
        widget->setToolTip(Text);
    }
}

// Components of any other class give 0, so an engine's loop over their entries does nothing.
int EntryCount(QObject* Component) {
    if (auto* group = qobject_cast<TRadioGroup*>(Component)) return group->Count();
    if (auto* combo = qobject_cast<QComboBox*>(Component)) return combo->count();
    if (auto* bar = qobject_cast<QTabBar*>(Component)) return bar->count();
    if (auto* list = qobject_cast<QListWidget*>(Component)) return list->count();
    if (auto* tree = qobject_cast<QTreeWidget*>(Component)) return NodeCount(tree);
    return 0;
}

// For list and tree widgets, an out-of-range Index gives an empty text. Combo boxes and tab bars
// leave that case to Qt.
QString Entry(QObject* Component, int Index) {
    if (auto* group = qobject_cast<TRadioGroup*>(Component)) return group->Item(Index);
    if (auto* combo = qobject_cast<QComboBox*>(Component)) return combo->itemText(Index);
    if (auto* bar = qobject_cast<QTabBar*>(Component)) return bar->tabText(Index);
    if (auto* list = qobject_cast<QListWidget*>(Component)) {
        QListWidgetItem* item = list->item(Index);
        return item != nullptr ? item->text() : QString();
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(Component)) {
        QTreeWidgetItem* node = NodeAt(tree, Index);
        return node != nullptr ? node->text(0) : QString();
    }
    return {};
}

// Only the first column of a tree node is written, matching what Entry reads.
void SetEntry(QObject* Component, int Index, const QString& Text) {
    if (auto* group = qobject_cast<TRadioGroup*>(Component)) {
        group->SetItem(Index, Text);
    } else if (auto* combo = qobject_cast<QComboBox*>(Component)) {
        combo->setItemText(Index, Text);
    } else if (auto* bar = qobject_cast<QTabBar*>(Component)) {
        bar->setTabText(Index, Text);
    } else if (auto* list = qobject_cast<QListWidget*>(Component)) {
        if (QListWidgetItem* item = list->item(Index)) item->setText(Text);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(Component)) {
        if (QTreeWidgetItem* node = NodeAt(tree, Index)) node->setText(0, Text);
    }
}

// Only a QListWidget marked ListView or SkinListView is keyed by image index. An item with no
// stored index gives 0, because an invalid QVariant converts to 0. For example, item 3 with image
// index 7 gives 7, while entry 3 of a combo box gives 3.
int EntryKeyNumber(QObject* Component, int Index) {
    const TLangKind kind = LangKindOf(Component);
    if (kind == TLangKind::ListView || kind == TLangKind::SkinListView) {
        if (auto* list = qobject_cast<QListWidget*>(Component)) {
            if (QListWidgetItem* item = list->item(Index)) return item->data(ImageIndexRole).toInt();
        }
    }
    return Index;
}

// The kind is not checked, so the index is stored on any QListWidget item. It is used only when
// the list is marked as a list view.
void SetImageIndex(QObject* ListView, int Index, int ImageIndex) {
    if (auto* list = qobject_cast<QListWidget*>(ListView)) {
        if (QListWidgetItem* item = list->item(Index)) item->setData(ImageIndexRole, ImageIndex);
    }
}

// Tab bars and trees are not covered and give -1, as does a list with no current row.
int SelectedIndex(QObject* Component) {
    if (auto* group = qobject_cast<TRadioGroup*>(Component)) return group->ItemIndex();
    if (auto* combo = qobject_cast<QComboBox*>(Component)) return combo->currentIndex();
    if (auto* list = qobject_cast<QListWidget*>(Component)) return list->currentRow();
    return -1;
}

// The index goes to Qt unchanged; -1 clears the selection of a combo box or list.
void SetSelectedIndex(QObject* Component, int Index) {
    if (auto* group = qobject_cast<TRadioGroup*>(Component)) {
        group->SetItemIndex(Index);
    } else if (auto* combo = qobject_cast<QComboBox*>(Component)) {
        combo->setCurrentIndex(Index);
    } else if (auto* list = qobject_cast<QListWidget*>(Component)) {
        list->setCurrentRow(Index);
    }
}

}  // namespace ui
