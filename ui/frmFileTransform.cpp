#include "ui/frmFileTransform.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/uDeviceUpdate.h"
#include "engine/uFileTransform.h"
#include "link/uCommApplication.h"
#include "platform/file/WholeFile.h"
#include "platform/text/TextCodec.h"
#include "ui/Controls.h"
#include "ui/SlotErrorBarrier.h"
#include "ui/Prompts.h"
#include "ui/MessageLanguage.h"
#include "ui/OperationGuard.h"
#include "ui/ProfileAccess.h"
#include "ui/ProgramFiles.h"
#include "ui/TabFormParts.h"
#include "ui/frmDeviceUpdateEx.h"
#include "ui/uConfig.h"

TfrmFileTransform* frmFileTransform = nullptr;

namespace {

// Written after each pack and after the hidden tools: a fixed text, not a
// caption of the form.
const char* const DoneMessage = "Ok";
// File-dialog filters as designed (see ui::DialogFilter).
const char* const SourceFilter = "*.*";
const char* const PackFilter = "*.bin|*.bin|*.*|*.*";
const char* const ListFilter = "*.ftf|*.ftf|*.*|*.*";
const char* const PackExtension = ".bin";
const char* const ListExtension = ".ftf";
// The version keeps one decimal in the part header.
constexpr int VersionDecimals = 1;
constexpr double LargestVersion = 255.9;
constexpr int LargestDeviceId = 255;
// The path column never shrinks below this.
constexpr int SmallestPathColumn = 50;

enum TColumn { ColIndex, ColPath, ColKind, ColDeviceId, ColVersion, ColumnCount };

// Sets Flag for the life of the scope, on every way out.
class TFlagScope {
public:
    explicit TFlagScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};

TFileTransform& List() {
    if (FileTransform == nullptr) throw std::logic_error("The pack list does not exist.");
    return *FileTransform;
}

void SetCell(QTableWidget* Grid, int Row, int Column, const QString& Text) {
    QTableWidgetItem* item = Grid->item(Row, Column);
    if (item == nullptr) {
        item = new QTableWidgetItem();
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        Grid->setItem(Row, Column, item);
    }
    item->setText(Text);
}

QString PathText(const ShortPath& Path) { return QString::fromStdString(Path.Text()); }

// Stores Text in Path unless Path already shows it: a path of an older list
// keeps its bytes, which may not fit once turned into UTF-8. A path the list
// file cannot hold whole gives false and leaves Path as it was (a cut path
// names another file).
bool StorePath(ShortPath& Path, const QString& Text) {
    if (Text == PathText(Path)) return true;
    ShortPath stored;
    if (!stored.Set(Text.toStdString())) return false;
    Path = stored;
    return true;
}

// A message of the tab: its text, then the details on a line of their own.
std::runtime_error Failure(const QLabel* Message, const std::string& Details) {
    return std::runtime_error(Message->text().toStdString() + "\n" + Details);
}

// The same with the engine's reason in the language of Form.
std::runtime_error Failure(const QLabel* Message, const QWidget* Form, const platform::text::Message& Reason) {
    return Failure(Message, ui::InLanguage(Form, Reason).toStdString());
}

QString Filter(const char* Designed) { return ui::DialogFilter(QString::fromUtf8(Designed)); }

// Why a save of the list file File was refused, naming File first, as the
// settings files' refusals do.
platform::text::Message RefusedSave(const std::string& File, platform::text::Message Why) {
    Why.Subject = &ui::UnableToWrite;
    Why.SubjectArgs = {File};
    return Why;
}

// Whether two lists hold the same entries, byte for byte as a list file
// holds them (a version that is not a number equals itself).
bool SameEntries(const std::vector<PackEntry>& A, const std::vector<PackEntry>& B) {
    return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](const PackEntry& a, const PackEntry& b) {
        return SerialisePackEntry(a) == SerialisePackEntry(b);
    });
}

// Disables Widget for the life of the scope, when it was enabled.
class TDisabledScope {
public:
    explicit TDisabledScope(QWidget* Widget) : FWidget(Widget->isEnabled() ? Widget : nullptr) {
        if (FWidget != nullptr) FWidget->setEnabled(false);
    }
    ~TDisabledScope() {
        if (FWidget != nullptr) FWidget->setEnabled(true);
    }
    TDisabledScope(const TDisabledScope&) = delete;
    TDisabledScope& operator=(const TDisabledScope&) = delete;

private:
    QWidget* FWidget;
};

}  // namespace

QString ChangeFileExt(const QString& FileName, const QString& Extension) {
    const int slash = FileName.lastIndexOf(QLatin1Char('/'));
    const int dot = FileName.lastIndexOf(QLatin1Char('.'));
    if (dot > slash) return FileName.left(dot) + Extension;
    return FileName + Extension;
}

TfrmFileTransform::TfrmFileTransform() : TTabForm("frmFileTransform", "TfrmFileTransform") {
    BuildControls();
    cbTransformStyle->setCurrentIndex(0);
    if (List().LoadFromFile(ListFileName()) < 0) FStartRefusal = List().Reason();
    edBinPath->setText(PathText(List().OutputPath));
    FAsRead = Held(List().OutputPath);
    // The operator is told when Transform waits for another operation.
    ui::TOperationGuard::Instance().AddStarter(btnTransform);
    RefreshGrid();
}

void TfrmFileTransform::ShowStartMessages() {
    if (FStartRefusal)
        ui::Prompts().ShowMessage(this, lbListKept->text() + QLatin1Char('\n') + ui::InLanguage(this, *FStartRefusal));
}

TfrmFileTransform::TListState TfrmFileTransform::Held(const ShortPath& Output) {
    TListState held{{}, Output};
    for (int i = 0; i < List().Count(); ++i) held.Entries.push_back(*List().Get(i));
    return held;
}

// As StorePath; a path the list file cannot hold whole is refused.
void TfrmFileTransform::SetPath(ShortPath& Path, const QString& Text) const {
    if (!StorePath(Path, Text)) throw Failure(lbPathTooLong, Text.toStdString());
}

TfrmFileTransform::~TfrmFileTransform() = default;

std::string TfrmFileTransform::ListFileName() { return ui::OperatorsCopy(ui::PackListFileTitle); }

void TfrmFileTransform::BuildControls() {
    QVBoxLayout* outer = ui::DockedTabLayout(this);
    const auto panel = [this](QWidget* parent, const char* name) { return ui::PlainPanel(*this, parent, name); };
    pnlFielTransform = panel(this, "pnlFielTransform");
    outer->addWidget(pnlFielTransform);
    auto* body = new QVBoxLayout(pnlFielTransform);
    body->setContentsMargins(4, 4, 4, 4);

    pnlTop = panel(pnlFielTransform, "pnlTop");
    auto* top = new QGridLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    Label2 = Own(new QLabel(QStringLiteral("File Path"), pnlTop), "Label2");
    edFilePath = Own(new QLineEdit(pnlTop), "edFilePath");
    btnSelectFile = Own(new QPushButton(QStringLiteral("Select File"), pnlTop), "btnSelectFile");
    Label3 = Own(new QLabel(QStringLiteral("Transform Style"), pnlTop), "Label3");
    cbTransformStyle = Own(new QComboBox(pnlTop), "cbTransformStyle");
    for (const char* name : PartKindNames) cbTransformStyle->addItem(QString::fromUtf8(name));
    Label4 = Own(new QLabel(QStringLiteral("Device ID"), pnlTop), "Label4");
    seDeviceID = Own(new QSpinBox(pnlTop), "seDeviceID");
    seDeviceID->setRange(0, LargestDeviceId);
    Label5 = Own(new QLabel(QStringLiteral("Version"), pnlTop), "Label5");
    neVersion = Own(new QDoubleSpinBox(pnlTop), "neVersion");
    neVersion->setDecimals(VersionDecimals);
    neVersion->setRange(0, LargestVersion);
    neVersion->setSingleStep(0.1);
    top->addWidget(Label2, 0, 0);
    top->addWidget(edFilePath, 0, 1, 1, 5);
    top->addWidget(btnSelectFile, 0, 6);
    top->addWidget(Label3, 1, 0);
    top->addWidget(cbTransformStyle, 1, 1);
    top->addWidget(Label4, 1, 2);
    top->addWidget(seDeviceID, 1, 3);
    top->addWidget(Label5, 1, 4);
    top->addWidget(neVersion, 1, 5);
    top->setColumnStretch(1, 1);
    body->addWidget(pnlTop);

    sgFileList = Own(new QTableWidget(pnlFielTransform), "sgFileList");
    sgFileList->setColumnCount(ColumnCount);
    sgFileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgFileList->setSelectionMode(QAbstractItemView::SingleSelection);
    sgFileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgFileList->verticalHeader()->hide();
    sgFileList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sgFileList->verticalHeader()->setDefaultSectionSize(RowHeight);
    sgFileList->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sgFileList->horizontalHeader()->setStretchLastSection(false);
    sgFileList->setContextMenuPolicy(Qt::CustomContextMenu);
    sgFileList->viewport()->installEventFilter(this);
    body->addWidget(sgFileList, 1);

    pnlBottom = panel(pnlFielTransform, "pnlBottom");
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    Label1 = Own(new QLabel(QStringLiteral("File Path"), pnlBottom), "Label1");
    edBinPath = Own(new QLineEdit(pnlBottom), "edBinPath");
    btnSeletbin = Own(new QPushButton(QStringLiteral("OutPut File"), pnlBottom), "btnSeletbin");
    btnTransform = Own(new QPushButton(QStringLiteral("Transform"), pnlBottom), "btnTransform");
    bottom->addWidget(Label1);
    bottom->addWidget(edBinPath, 1);
    bottom->addWidget(btnSeletbin);
    bottom->addWidget(btnTransform);
    body->addWidget(pnlBottom);

    // Texts of the grid headers, kept in hidden labels so that they follow
    // the language.
    GroupBox1 = Own(new QGroupBox(this), "GroupBox1");
    GroupBox1->hide();
    auto* headers = new QVBoxLayout(GroupBox1);
    const auto headerLabel = [&](const char* text, const char* name) {
        QLabel* label = Own(new QLabel(QString::fromUtf8(text), GroupBox1), name);
        headers->addWidget(label);
        return label;
    };
    lbIndex = headerLabel("Index", "lbIndex");
    lbFilePath = headerLabel("File Path", "lbFilePath");
    lbTransformStyle = headerLabel("Transform Style", "lbTransformStyle");
    lbDeviceID = headerLabel("Device ID", "lbDeviceID");
    lbVersion = headerLabel("Version", "lbVersion");
    lbFileTransform = headerLabel("File Transform", "lbFileTransform");
    const auto message = [&](const char* name, const char* text) {
        return ui::MessageLabel(*this, GroupBox1, name, text);
    };
    lbPathTooLong = message("lbPathTooLong", "This path is longer than 255 bytes and cannot be kept in the pack list:");
    lbListKept = message("lbListKept",
                         "The pack list of the last run could not be read. The file is kept as it is unless you "
                         "change the list.");
    lbListNotRead = message("lbListNotRead", "The pack list could not be loaded.");
    lbListNotSaved = message("lbListNotSaved", "The pack list could not be saved.");
    lbPackFailed = message("lbPackFailed", "The packed file was not written.");
    lbSplitFailed = message("lbSplitFailed", "The packed file could not be split:");
    lbPackedFileBroken = message("lbPackedFileBroken", "The packed file is broken:");
    ui::MessageLabels(*this, GroupBox1, filetransform::Messages);
    ui::MessageLabels(*this, GroupBox1, platform::file::Messages);

    // The menu object itself has no text of its own; its items do.
    PopupMenu1 = Own(new QMenu(this), "PopupMenu1");
    ui::SetLangKind(PopupMenu1, ui::TLangKind::None);
    const auto item = [&](const char* text, const char* name) {
        return Own(PopupMenu1->addAction(QString::fromUtf8(text)), name);
    };
    nnDelete = item("Delete", "nnDelete");
    nnClear = item("Clear", "nnClear");
    N1 = Own(PopupMenu1->addSeparator(), "N1");
    nnLoad = item("Load", "nnLoad");
    nnSave = item("Save", "nnSave");
    N2 = Own(PopupMenu1->addSeparator(), "N2");
    // Tools kept for service use; nothing makes them visible.
    nnUpdateBin = item("UpdateBin", "nnUpdateBin");
    nnCLS = item("CLS", "nnCLS");
    nntest = item("test", "nntest");
    for (QAction* hidden : {nnUpdateBin, nnCLS, nntest}) hidden->setVisible(false);

    pnlFielTransform->installEventFilter(this);

    const auto guarded = [this](void (TfrmFileTransform::*handler)()) { return ui::ErrorBarrierSlot(this, handler); };
    connect(btnSelectFile, &QPushButton::clicked, this, guarded(&TfrmFileTransform::btnSelectFileClick));
    connect(btnSeletbin, &QPushButton::clicked, this, guarded(&TfrmFileTransform::btnSeletbinClick));
    connect(btnTransform, &QPushButton::clicked, this, guarded(&TfrmFileTransform::btnTransformClick));
    connect(cbTransformStyle, &QComboBox::currentIndexChanged, this,
            guarded(&TfrmFileTransform::cbTransformStyleChange));
    connect(seDeviceID, &QSpinBox::valueChanged, this, guarded(&TfrmFileTransform::seDeviceIDChange));
    connect(neVersion, &QDoubleSpinBox::valueChanged, this, guarded(&TfrmFileTransform::neVersionChange));
    connect(nnDelete, &QAction::triggered, this, guarded(&TfrmFileTransform::nnDeleteClick));
    connect(nnClear, &QAction::triggered, this, guarded(&TfrmFileTransform::nnClearClick));
    connect(nnLoad, &QAction::triggered, this, guarded(&TfrmFileTransform::nnLoadClick));
    connect(nnSave, &QAction::triggered, this, guarded(&TfrmFileTransform::nnSaveClick));
    connect(nnUpdateBin, &QAction::triggered, this, guarded(&TfrmFileTransform::nnUpdateBinClick));
    connect(nnCLS, &QAction::triggered, this, guarded(&TfrmFileTransform::nnCLSClick));
    connect(nntest, &QAction::triggered, this, guarded(&TfrmFileTransform::nntestClick));
    connect(sgFileList, &QTableWidget::currentCellChanged, this, [this](int row, int column, int, int) {
        if (row >= 0) ui::CatchingErrors(this, [&] { sgFileListSelectCell(column, row + 1); });
    });
    connect(sgFileList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(sgFileList->viewport()->mapToGlobal(at)); });
}

bool TfrmFileTransform::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == pnlFielTransform && Event->type() == QEvent::Resize) {
        ui::CatchingErrors(this, [this] { RefreshGrid(); });
    } else if (Watched == sgFileList->viewport()) {
        // Rows are dragged by their index cell, as by a grid's fixed column.
        const auto* mouse = dynamic_cast<QMouseEvent*>(Event);
        if (mouse == nullptr) {
            // not a mouse event
        } else if (Event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            const QModelIndex at = sgFileList->indexAt(mouse->position().toPoint());
            FDragRow = at.isValid() && at.column() == ColIndex && at.row() < List().Count() ? at.row() : -1;
        } else if (Event->type() == QEvent::MouseButtonRelease && FDragRow >= 0) {
            const int from = FDragRow;
            const int to = sgFileList->rowAt(mouse->position().toPoint().y());
            FDragRow = -1;
            if (to >= 0 && to != from && to < List().Count())
                ui::CatchingErrors(this, [&] { sgFileListRowMoved(from + 1, to + 1); });
        }
    }
    return TTabForm::eventFilter(Watched, Event);
}

void TfrmFileTransform::RefreshGrid() {
    TFlagScope updating(Updating);
    const int count = List().Count();
    sgFileList->setRowCount(count == 0 ? 1 : count);
    sgFileList->setHorizontalHeaderLabels(
        {lbIndex->text(), lbFilePath->text(), lbTransformStyle->text(), lbDeviceID->text(), lbVersion->text()});
    // A column is never narrower than its header, whose text would be cut
    // at both ends; the path column gives up what the others take beyond
    // their designed widths.
    const QHeaderView* header = sgFileList->horizontalHeader();
    int widened = 0;
    for (const auto& [column, designed] : {std::pair{ColIndex, IndexColumnWidth}, std::pair{ColKind, KindColumnWidth},
                                          std::pair{ColDeviceId, DeviceIdColumnWidth},
                                          std::pair{ColVersion, VersionColumnWidth}}) {
        const int width = std::max(designed, header->sectionSizeHint(column));
        sgFileList->setColumnWidth(column, width);
        widened += width - designed;
    }
    sgFileList->setColumnWidth(ColPath,
                               std::max(SmallestPathColumn, sgFileList->width() - PathColumnMargin - widened));
    if (count == 0) {
        for (int column = 0; column < ColumnCount; ++column) SetCell(sgFileList, 0, column, QString());
        return;
    }
    for (int i = 0; i < count; ++i) {
        const PackEntry& entry = *List().Get(i);
        const bool known = entry.Kind >= 0 && entry.Kind < cbTransformStyle->count();
        SetCell(sgFileList, i, ColIndex, QString::number(i + 1));
        SetCell(sgFileList, i, ColPath, PathText(entry.Path));
        SetCell(sgFileList, i, ColKind, known ? cbTransformStyle->itemText(entry.Kind) : QString());
        SetCell(sgFileList, i, ColDeviceId, QStringLiteral(" ") + QString::number(entry.DeviceId));
        SetCell(sgFileList, i, ColVersion, QStringLiteral(" ") + QString::number(entry.Version, 'f', VersionDecimals));
    }
}

int TfrmFileTransform::SelectedRow() const { return sgFileList->currentRow() + 1; }

void TfrmFileTransform::btnSelectFileClick() {
    if (List().Count() >= MaxEntries) return;
    const QString chosen = ui::Prompts().OpenFileName(this, QString(), QString(), Filter(SourceFilter));
    if (chosen.isEmpty()) return;
    edFilePath->setText(QFileInfo(chosen).absoluteFilePath());
    PackEntry entry;
    SetPath(entry.Path, edFilePath->text());
    entry.Kind = cbTransformStyle->currentIndex();
    entry.DeviceId = seDeviceID->value();
    entry.Version = neVersion->value();
    entry.PartSize = 0;
    List().Add(entry);
    RefreshGrid();
}

void TfrmFileTransform::sgFileListSelectCell(int, int Row) {
    if (List().Count() == 0) return;
    TFlagScope updating(Updating);
    const PackEntry* entry = List().Get(Row - 1);
    if (entry == nullptr) return;
    edFilePath->setText(PathText(entry->Path));
    if (entry->Kind >= 0 && entry->Kind < cbTransformStyle->count()) cbTransformStyle->setCurrentIndex(entry->Kind);
    seDeviceID->setValue(entry->DeviceId);
    neVersion->setValue(std::isfinite(entry->Version) ? entry->Version : 0.0);
}

template <class TSet>
void TfrmFileTransform::EditSelected(TSet&& Set) {
    if (Updating || List().Count() == 0) return;
    if (PackEntry* entry = List().Get(SelectedRow() - 1)) Set(*entry);
    RefreshGrid();
}

void TfrmFileTransform::cbTransformStyleChange() {
    EditSelected([this](PackEntry& e) { e.Kind = cbTransformStyle->currentIndex(); });
}

void TfrmFileTransform::seDeviceIDChange() {
    EditSelected([this](PackEntry& e) { e.DeviceId = seDeviceID->value(); });
}

void TfrmFileTransform::neVersionChange() {
    EditSelected([this](PackEntry& e) { e.Version = neVersion->value(); });
}

void TfrmFileTransform::sgFileListRowMoved(int FromIndex, int ToIndex) {
    List().Move(FromIndex - 1, ToIndex - 1);
    RefreshGrid();
    if (ToIndex >= 1 && ToIndex <= List().Count()) sgFileList->setCurrentCell(ToIndex - 1, ColIndex);
}

void TfrmFileTransform::btnSeletbinClick() {
    const QString chosen = ui::Prompts().SaveFileName(this, QString(), QString(), Filter(PackFilter));
    if (chosen.isEmpty()) return;
    edBinPath->setText(ChangeFileExt(chosen, QString::fromUtf8(PackExtension)));
}

void TfrmFileTransform::btnTransformClick() {
    // Nothing to pack changes nothing: no file, no setting.
    if (List().Count() == 0) throw Failure(lbPackFailed, this, platform::text::MakeMessage(filetransform::EmptyList));
    // A name no file should have is refused before the Upgrade tab or the
    // settings take it.
    const QString output = edBinPath->text();
    if (const platform::text::Message fault = TFileTransform::OutputNameFault(output.toStdString()); !fault.Empty())
        throw Failure(lbPackFailed, this, fault);
    // A settings file that refused the packed file's name, told before the
    // pack's own result.
    std::exception_ptr refused;
    // Why the pack failed, if it did.
    std::optional<platform::text::Message> failed;
    {
        // The window stays alive while the pack runs, and a close then is
        // answered as during any operation; the list is not to be changed
        // under the pack. What there is to tell waits until the operation
        // has ended.
        ui::TOperationScope operation;
        if (!operation.Acquired()) return;
        const TDisabledScope disabled(pnlFielTransform);
        // The Upgrade tab takes the packed file as its file, and the settings
        // keep it, even when the pack below fails. Only a save that took it
        // spares the Upgrade tab's close from saving it again. Keeping the
        // name is a convenience: settings that cannot be saved never stop
        // the pack.
        if (frmDeviceUpdateEx != nullptr) frmDeviceUpdateEx->SetUpdateFile(output);
        if (Config != nullptr) {
            try {
                Config->WriteSettingsString(ui::TConfig::KeyUpdateFile, output.toStdString());
                if (frmDeviceUpdateEx != nullptr) frmDeviceUpdateEx->UpdateFileSaved(output);
            } catch (const ui::EProfileError&) {
                refused = std::current_exception();
            }
        }
        List().DeviceCodePage =
            Config != nullptr ? Config->GetDeviceCodePage() : std::string(platform::text::kDefaultDeviceCodePage);
        if (List().Pack(output.toStdString()) != 0) failed = List().Reason();
    }
    if (refused) ui::CatchingErrors(this, [&] { std::rethrow_exception(refused); });
    if (failed) throw Failure(lbPackFailed, this, *failed);
    ui::Prompts().ShowMessage(this, QString::fromUtf8(DoneMessage));
}

void TfrmFileTransform::nnDeleteClick() {
    if (List().Count() == 0) return;
    List().Delete(SelectedRow() - 1);
    RefreshGrid();
}

void TfrmFileTransform::nnClearClick() {
    List().Clear();
    RefreshGrid();
    edFilePath->clear();
}

void TfrmFileTransform::nnLoadClick() {
    const QString chosen = ui::Prompts().OpenFileName(this, QString(), QString(), Filter(ListFilter));
    if (chosen.isEmpty()) return;
    // A load that loads nothing leaves the list and the output file as the
    // operator had them.
    const int result = List().LoadFromFile(ChangeFileExt(chosen, QString::fromUtf8(ListExtension)).toStdString());
    if (result < 0) throw Failure(lbListNotRead, this, List().Reason());
    if (result == TFileTransform::NotThere) return;
    RefreshGrid();
    edBinPath->setText(PathText(List().OutputPath));
}

void TfrmFileTransform::nnSaveClick() {
    const QString chosen = ui::Prompts().SaveFileName(this, QString(), QString(), Filter(ListFilter));
    if (chosen.isEmpty()) return;
    SetPath(List().OutputPath, edBinPath->text());
    if (List().SaveToFile(ChangeFileExt(chosen, QString::fromUtf8(ListExtension)).toStdString()) != 0)
        throw Failure(lbListNotSaved, this, List().Reason());
}

namespace {

TDeviceUpdate& Updater() {
    if (DeviceUpdate == nullptr) throw std::logic_error("The upgrade object does not exist.");
    return *DeviceUpdate;
}

}  // namespace

void TfrmFileTransform::nnUpdateBinClick() {
    if (Updater().SplitFile(edBinPath->text().toStdString()) != 0)
        throw Failure(lbSplitFailed, edBinPath->text().toStdString());
    ui::Prompts().ShowMessage(this, QString::fromUtf8(DoneMessage));
}

void TfrmFileTransform::nnCLSClick() {
    Updater().DeleteSplitFiles(edBinPath->text().toStdString());
    ui::Prompts().ShowMessage(this, QString::fromUtf8(DoneMessage));
}

void TfrmFileTransform::nntestClick() {
    if (Updater().LoadFromFile(edBinPath->text().toStdString()) != 0)
        throw Failure(lbPackedFileBroken, edBinPath->text().toStdString());
    ui::Prompts().ShowMessage(this, QString::fromUtf8(DoneMessage));
}

void TfrmFileTransform::SaveSettings() {
    // The list is kept in any case; an output path it cannot hold leaves the
    // one it had, and the operator is told.
    const bool stored = StorePath(List().OutputPath, edBinPath->text());
    const TListState held = Held(List().OutputPath);
    const bool outputChanged = !(held.OutputPath == FAsRead.OutputPath);
    const bool entriesChanged = !SameEntries(held.Entries, FAsRead.Entries);
    if (outputChanged || entriesChanged) {
        const std::string file = ListFileName();
        // The file as it is now takes what this window changed. One that
        // cannot be read keeps nothing of its own: the window's list replaces
        // it, as when it was refused at creation.
        TFileTransform saved;
        const bool read = saved.LoadFromFile(file) == 0;
        if (!read || outputChanged) saved.OutputPath = held.OutputPath;
        if (!read || entriesChanged) {
            saved.Clear();
            for (const PackEntry& entry : held.Entries) saved.Add(entry);
        }
        // A list the file already holds needs no write. One read in place of
        // the user's copy belongs in that copy, which could not be had, for
        // the reason noted at start.
        if (!saved.FileHolds(file)) {
            if (const ui::TStandIn* standIn = ui::StandInAt(file))
                throw Failure(lbListNotSaved, this, RefusedSave(standIn->Copy, standIn->Why));
            if (saved.SaveToFile(file) != 0) throw Failure(lbListNotSaved, this, RefusedSave(file, saved.Reason()));
        }
        FAsRead = held;
    }
    if (!stored) throw Failure(lbPathTooLong, edBinPath->text().toStdString());
}
