#include "ui/file_chooser.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

#include "io/file_error.h"
#include "ui/fonts.h"
#include "ui/twips.h"

namespace kelvara {
namespace {

const QColor kDialogColour(192, 192, 192);
constexpr int kPathRole = Qt::UserRole;

const char* const kPatterns[] = {"*.csv", "*.dat", "*.txt", "*.*"};

bool IsReadableDirectory(const QString& path) {
  const QFileInfo info(path);
  return info.isDir() && info.isReadable() && info.isExecutable();
}

// "*.*" means every file, as it does on the desktops these patterns come from, also a file
// whose name has no dot. Matching ignores case, so "DATA.CSV" is listed under "*.csv".
QString NameFilterFor(const QString& pattern) {
  return pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
}

QString DriveOf(const QString& path) {
  return QStorageInfo(path).rootPath();
}

// The nearest readable directory at or above `path` (the directory of the last file loaded or
// saved may have been removed under the program's feet since).
QString ReadableStart(const QString& path) {
  QDir dir(path);
  while (!IsReadableDirectory(dir.absolutePath()) && dir.cdUp()) {
  }
  return dir.absolutePath();
}

template <typename Control>
Control* Place(Control* control, const char* name, const TwipScale& scale, int left, int top,
               int width, int height) {
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(scale.Rect(left, top, width, height));
  return control;
}

QLabel* AddLabel(QWidget& window, const char* name, const char* text, const TwipScale& scale,
                 int left, int top, int width, int height) {
  auto* label =
      Place(new QLabel(QString::fromLatin1(text), &window), name, scale, left, top, width, height);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextFormat(Qt::PlainText);  // a path may hold "<" and "&": never markup
  return label;
}

void FillDriveList(FileChooser& chooser) {
  QStringList roots;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (volume.isValid()) roots << volume.rootPath();
  }
  roots.removeDuplicates();
  std::sort(roots.begin(), roots.end(), [](const QString& a, const QString& b) {
    const bool aRoot = QDir(a).isRoot();
    const bool bRoot = QDir(b).isRoot();
    if (aRoot != bRoot) return aRoot;
    return a < b;
  });
  for (const QString& root : roots) chooser.driveList->addItem(root, root);
}

void ShowDriveOf(FileChooser& chooser, const QString& path) {
  const int entry = chooser.driveList->findData(DriveOf(path));
  if (entry >= 0) chooser.driveList->setCurrentIndex(entry);
}

// The directory list for chooser.directory: its ancestors from the root down, each a child of
// the one above, then its subdirectories.
void FillDirectoryList(FileChooser& chooser) {
  QTreeWidget& list = *chooser.directoryList;
  list.clear();
  QStringList chain;
  QDir dir(chooser.directory);
  do {
    chain.prepend(dir.absolutePath());
  } while (dir.cdUp());

  const QStyle* style = list.style();
  QTreeWidgetItem* parent = nullptr;
  for (const QString& path : chain) {
    const QString name = QDir(path).isRoot() ? path : QDir(path).dirName();
    auto* item = parent == nullptr ? new QTreeWidgetItem(&list) : new QTreeWidgetItem(parent);
    item->setText(0, name);
    item->setData(0, kPathRole, path);
    item->setIcon(0, style->standardIcon(QStyle::SP_DirOpenIcon));
    parent = item;
  }
  const QDir current(chooser.directory);
  const QStringList subdirectories =
      current.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QString& name : subdirectories) {
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, name);
    item->setData(0, kPathRole, current.absoluteFilePath(name));
    item->setIcon(0, style->standardIcon(QStyle::SP_DirClosedIcon));
  }
  list.expandAll();
  list.setCurrentItem(parent);
}

void FillFileList(FileChooser& chooser) {
  chooser.fileList->clear();
  const QStringList names =
      QDir(chooser.directory)
          .entryList({NameFilterFor(chooser.pattern)}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  chooser.fileList->addItems(names);
}

// Two behaviours of the classic controls that Qt's differ from:
// - Enter in the pattern box's edit field chooses nothing (Qt's combo box would choose the entry
//   whose text was typed); only choosing an entry from the list sets the pattern.
// - The file list keeps its selection: a press on the empty area below the entries, or a
//   control-click on the selected entry, does not clear it (Qt's list would), so that a later
//   press can still put the selected name back into the name box.
class ClassicBehaviour : public QObject {
 public:
  // Owned by the dialog, which outlives both controls. The controls are compared by their
  // addresses only until an event of interest arrives: while a control is being destroyed its
  // last events still pass through here, and it must not be asked anything then.
  ClassicBehaviour(QWidget& window, QLineEdit& patternEdit, QListWidget& fileList)
      : QObject(&window),
        patternEdit_(&patternEdit),
        fileList_(&fileList),
        fileListViewport_(fileList.viewport()) {
    patternEdit.installEventFilter(this);
    fileListViewport_->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == patternEdit_ && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      return key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    if (watched == fileListViewport_ && (event->type() == QEvent::MouseButtonPress ||
                                         event->type() == QEvent::MouseButtonDblClick)) {
      const auto* press = static_cast<QMouseEvent*>(event);
      QListWidgetItem* item = fileList_->itemAt(press->position().toPoint());
      if (item == nullptr) return true;  // below the entries: nothing to select or clear
      const bool deselects = (press->modifiers() & Qt::ControlModifier) && item->isSelected();
      return deselects;
    }
    return false;
  }

 private:
  QObject* patternEdit_;
  QListWidget* fileList_;
  QObject* fileListViewport_;
};

}  // namespace

FileChooser BuildFileChooser(QWidget& window, const FileChooserDesign& design,
                             const QString& startDirectory) {
  const TwipScale scale = TwipScale::Of(window);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, kDialogColour);
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  window.setFont(SansSerifFont(8.25, true));

  FileChooser chooser;
  AddLabel(window, "Label1", "File Name:", scale, 120, 120, 975, 255);
  chooser.nameBox = Place(new QLineEdit(&window), "Text1", scale, 120, 360, 2415, 315);
  chooser.fileList = Place(new QListWidget(&window), "File1", scale, 120, 840, 2415, 4905);
  chooser.fileList->setSelectionMode(QAbstractItemView::SingleSelection);
  AddLabel(window, "Label2", "List Files of Type:", scale, 120, 6000, 2415, 255);
  chooser.patternBox = Place(new QComboBox(&window), "Combo1", scale, 120, 6240, 2415, 315);
  chooser.patternBox->setEditable(true);
  chooser.patternBox->setInsertPolicy(QComboBox::NoInsert);
  // No completion: a typed pattern chooses nothing (and Qt 6.4's combo-box completer reads freed
  // memory when the combo box is destroyed after its list was shown).
  chooser.patternBox->setCompleter(nullptr);
  new ClassicBehaviour(window, *chooser.patternBox->lineEdit(), *chooser.fileList);
  AddLabel(window, "Label3", "Directories:", scale, 2880, 120, 2295, 255);
  chooser.directoryLabel = AddLabel(window, "Label4", "", scale, 2880, 360, 3975, 255);
  chooser.directoryList =
      Place(new QTreeWidget(&window), "Dir1", scale, 2880, 720, design.listWidth, 5040);
  chooser.directoryList->setHeaderHidden(true);
  chooser.directoryList->setRootIsDecorated(false);
  chooser.directoryList->setItemsExpandable(false);
  chooser.directoryList->setExpandsOnDoubleClick(false);
  chooser.directoryList->setIndentation(scale.X(150));
  AddLabel(window, "Label5", "Drives:", scale, 2880, 6000, 1335, 255);
  chooser.driveList =
      Place(new QComboBox(&window), "Drive1", scale, 2880, 6240, design.listWidth, 315);
  chooser.okButton =
      Place(new QPushButton("OK", &window), "Command1", scale, design.buttonLeft, 720, 1335, 375);
  chooser.cancelButton = Place(new QPushButton("Cancel", &window), "Command2", scale,
                               design.buttonLeft, 1200, 1335, 375);

  FillDriveList(chooser);
  chooser.directory = ReadableStart(startDirectory);
  chooser.directoryOnDrive[DriveOf(chooser.directory)] = chooser.directory;
  ShowDriveOf(chooser, chooser.directory);
  FillDirectoryList(chooser);
  FillFileList(chooser);
  chooser.directoryLabel->setText(chooser.directory);
  return chooser;
}

void FillPatternBox(FileChooser& chooser) {
  chooser.patternBox->clear();
  for (const char* pattern : kPatterns) chooser.patternBox->addItem(QString::fromLatin1(pattern));
}

void SetFilePattern(FileChooser& chooser, const QString& pattern) {
  chooser.pattern = pattern;
  FillFileList(chooser);
}

void ChoosePattern(FileChooser& chooser, int entry) {
  if (entry < 0 || entry >= chooser.patternBox->count()) return;
  chooser.patternBox->setCurrentIndex(entry);
  const QString pattern = chooser.patternBox->itemText(entry);
  chooser.patternBox->setEditText(pattern);
  SetFilePattern(chooser, pattern);
}

bool ChangeDirectory(FileChooser& chooser, const QString& path, const MessageSink& report) {
  const QString target = QDir(path).absolutePath();
  if (!IsReadableDirectory(target)) {
    // Stay on the last readable directory, and show it as it is now.
    FillDirectoryList(chooser);
    ShowDriveOf(chooser, chooser.directory);
    report({FileErrorMessage(FileError::DeviceUnavailable)});
    return false;
  }
  chooser.directory = target;
  chooser.directoryOnDrive[DriveOf(target)] = target;
  FillDirectoryList(chooser);
  FillFileList(chooser);
  chooser.nameBox->setText(chooser.fileList->count() > 0 ? chooser.fileList->item(0)->text()
                                                         : QString());
  chooser.directoryLabel->setText(chooser.directory);
  ShowDriveOf(chooser, chooser.directory);
  return true;
}

void ChangeDrive(FileChooser& chooser, int entry, const MessageSink& report) {
  const QString root = chooser.driveList->itemData(entry).toString();
  QString target = root;
  const auto remembered = chooser.directoryOnDrive.find(root);
  if (remembered != chooser.directoryOnDrive.end() && IsReadableDirectory(remembered->second)) {
    target = remembered->second;
  }
  ChangeDirectory(chooser, target, report);
}

void ConnectFileChooser(QObject& context, FileChooser& chooser, const MessageSink& report,
                        const std::function<void()>& ok, const std::function<void()>& cancel) {
  FileChooser* c = &chooser;
  QObject::connect(c->patternBox, &QComboBox::activated, &context,
                   [c](int entry) { ChoosePattern(*c, entry); });
  QObject::connect(c->driveList, &QComboBox::activated, &context,
                   [c, report](int entry) { ChangeDrive(*c, entry, report); });
  QObject::connect(
      c->directoryList, &QTreeWidget::itemActivated, &context,
      [c, report](QTreeWidgetItem* item) { ChangeDirectory(*c, DirectoryOfEntry(*item), report); });
  QObject::connect(c->fileList, &QListWidget::itemSelectionChanged, &context,
                   [c] { TakeSelectedFileName(*c); });
  QObject::connect(c->fileList, &QListWidget::itemClicked, &context,
                   [c] { TakeSelectedFileName(*c); });
  QObject::connect(c->fileList, &QListWidget::itemDoubleClicked, &context, [c, ok] {
    TakeSelectedFileName(*c);
    ok();
  });
  QObject::connect(c->okButton, &QPushButton::clicked, &context, [ok] { ok(); });
  // Enter in the name box is OK, as in every file dialog.
  QObject::connect(c->nameBox, &QLineEdit::returnPressed, &context, [ok] { ok(); });
  QObject::connect(c->cancelButton, &QPushButton::clicked, &context, [cancel] { cancel(); });
}

void DisconnectFileChooser(QObject& context, FileChooser& chooser) {
  for (QObject* control : std::initializer_list<QObject*>{
           chooser.patternBox, chooser.driveList, chooser.directoryList, chooser.fileList,
           chooser.okButton, chooser.cancelButton, chooser.nameBox}) {
    QObject::disconnect(control, nullptr, &context, nullptr);
  }
}

QString DirectoryOfEntry(const QTreeWidgetItem& item) {
  return item.data(0, kPathRole).toString();
}

QString SelectedFileName(const FileChooser& chooser) {
  const QList<QListWidgetItem*> selected = chooser.fileList->selectedItems();
  return selected.isEmpty() ? QString() : selected.front()->text();
}

void TakeSelectedFileName(FileChooser& chooser) {
  const QString name = SelectedFileName(chooser);
  if (!name.isEmpty()) chooser.nameBox->setText(name);
}

}  // namespace kelvara
