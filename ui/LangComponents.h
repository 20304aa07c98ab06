#pragma once
// What the language engines see of a form: the form with its class name and
// the ordered list of components it owns, the kind of each component, and
// the texts (caption, hint, list entries) that a language file can replace.
//
// Ownership here is not Qt parenthood: a tab form docked into the main
// window is a Qt child of it but is not owned by it, and Qt's own inner
// widgets (spin-box editors, tab-bar buttons) are owned by no form. Only
// what a form lists through Own is walked.

#include <QString>
#include <optional>
#include <string>
#include <vector>

class QObject;
class QTabWidget;
class QWidget;

namespace ui {

// The component kinds that the engines tell apart, in the order in which a
// component is tested against them.
enum class TLangKind {
    None,
    Form,            // a TLangForm
    TitleBar,        // stand-in: caption is its form's window title
    SkinForm,        // stand-in: caption is its form's window title
    Panel,           // TCaptionPanel
    SkinPanel,
    SkinRadioGroup,
    SkinGroupBox,
    GroupBox,        // QGroupBox
    TabSheet,        // a page of a QTabWidget
    TabControl,      // QTabBar
    Label,           // QLabel
    CheckBox,        // QCheckBox
    SkinCheckBox,    // also the skinned radio button
    RadioButton,     // QRadioButton
    Button,          // QPushButton
    SkinButton,
    SpeedButton,     // QToolButton
    ComboBox,        // QComboBox
    RadioGroup,      // TRadioGroup
    SkinComboBox,
    ListView,        // QListWidget marked as a list view: entries keyed by image index
    SkinListView,
    TreeView,        // QTreeWidget: entries keyed by position among all nodes
    SkinTreeView,
    ListBox,         // QListWidget marked as a plain list box
    SkinListBox,     // QListWidget
    MenuItem,        // QAction, or QMenu through its menu action
};

// A form as the language engines see it. A form class derives from its Qt
// widget class and from this.
class TLangForm {
public:
    // Self: the form's own widget; ClassName: the class name its language
    // file is named after ("TfrmMain").
    TLangForm(QWidget* Self, std::string ClassName);
    virtual ~TLangForm();
    TLangForm(const TLangForm&) = delete;
    TLangForm& operator=(const TLangForm&) = delete;

    QWidget* FormWidget() const { return FSelf; }
    const std::string& FormClassName() const { return FClassName; }
    // The form's own name (its objectName, "frmMain").
    std::string FormName() const;
    // Owned components in order.
    const std::vector<QObject*>& Components() const { return FComponents; }

    // Appends Component (named Name) to the owned components and returns it.
    template <class T>
    T* Own(T* Component, const char* Name) {
        OwnObject(Component, Name);
        return Component;
    }

private:
    void OwnObject(QObject* Component, const char* Name);

    QWidget* FSelf;
    std::string FClassName;
    std::vector<QObject*> FComponents;
};

// The form Component is, or nullptr.
TLangForm* AsLangForm(QObject* Component);
// The form that owns Component, or nullptr.
TLangForm* OwnerForm(const QObject* Component);

// Marks a component's kind where it is not the one its Qt class implies.
void SetLangKind(QObject* Component, TLangKind Kind);
TLangKind LangKindOf(QObject* Component);

// A tab page taken out of its tab control (so that nothing reaches it) stays
// a tab sheet of the language engine: it keeps its caption, which goes on
// following the language, until ReturnTabPage puts it back at Index with
// that caption. Neither does anything to a page already out or in.
void TakeOutTabPage(QTabWidget* Tabs, QWidget* Page);
void ReturnTabPage(QTabWidget* Tabs, int Index, QWidget* Page);

// A stand-in object for a skinned window frame or title bar: owned by its
// form, its caption is the form's window title.
QObject* CreateWindowCaption(QWidget* Form, TLangKind Kind);

// Texts of a component. Caption and Hint give nullopt where the component
// has none; the setters do nothing there.
std::optional<QString> Caption(QObject* Component);
void SetCaption(QObject* Component, const QString& Text);
std::optional<QString> Hint(QObject* Component);
void SetHint(QObject* Component, const QString& Text);

// List entries (items, choices, tab texts, nodes in pre-order).
int EntryCount(QObject* Component);
QString Entry(QObject* Component, int Index);
void SetEntry(QObject* Component, int Index, const QString& Text);
// The number in an entry's key: its position, or for a list view the
// item's image index.
int EntryKeyNumber(QObject* Component, int Index);
// Stores an item's image index (list views).
void SetImageIndex(QObject* ListView, int Index, int ImageIndex);
// Selected entry, -1 for none; components without a selection give -1.
int SelectedIndex(QObject* Component);
void SetSelectedIndex(QObject* Component, int Index);

}  // namespace ui
