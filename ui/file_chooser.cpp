#include "ui/file_chooser.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>

#include "core/file_error.h"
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

// The nearest readable directory at or above `path` (the working directory may have been
// removed under the program's feet).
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
  for (const QString& root : roots) chooser.Drive1->addItem(root, root);
}

void ShowDriveOf(FileChooser& chooser, const QString& path) {
  const int entry = chooser.Drive1->findData(DriveOf(path));
  if (entry >= 0) chooser.Drive1->setCurrentIndex(entry);
}

// The directory list for chooser.directory: its ancestors from the root down, each a child of
// the one above, then its subdirectories.
void FillDirectoryList(FileChooser& chooser) {
  QTreeWidget& list = *chooser.Dir1;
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
  chooser.File1->clear();
  const QStringList names =
      QDir(chooser.directory)
          .entryList({NameFilterFor(chooser.pattern)}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  chooser.File1->addItems(names);
}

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
  chooser.Label1 = AddLabel(window, "Label1", "File Name:", scale, 120, 120, 975, 255);
  chooser.Text1 = Place(new QLineEdit(&window), "Text1", scale, 120, 360, 2415, 315);
  chooser.File1 = Place(new QListWidget(&window), "File1", scale, 120, 840, 2415, 4905);
  chooser.File1->setSelectionMode(QAbstractItemView::SingleSelection);
  chooser.Label2 = AddLabel(window, "Label2", "List Files of Type:", scale, 120, 6000, 2415, 255);
  chooser.Combo1 = Place(new QComboBox(&window), "Combo1", scale, 120, 6240, 2415, 315);
  chooser.Combo1->setEditable(true);
  chooser.Combo1->setInsertPolicy(QComboBox::NoInsert);
  // No completion: a typed pattern chooses nothing (and Qt 6.4's combo-box completer reads freed
  // memory when the combo box is destroyed after its list was shown).
  chooser.Combo1->setCompleter(nullptr);
  chooser.Label3 = AddLabel(window, "Label3", "Directories:", scale, 2880, 120, 2295, 255);
  chooser.Label4 = AddLabel(window, "Label4", "", scale, 2880, 360, 3975, 255);
  chooser.Dir1 = Place(new QTreeWidget(&window), "Dir1", scale, 2880, 720, design.listWidth, 5040);
  chooser.Dir1->setHeaderHidden(true);
  chooser.Dir1->setRootIsDecorated(false);
  chooser.Dir1->setItemsExpandable(false);
  chooser.Dir1->setExpandsOnDoubleClick(false);
  chooser.Dir1->setIndentation(scale.X(150));
  chooser.Label5 = AddLabel(window, "Label5", "Drives:", scale, 2880, 6000, 1335, 255);
  chooser.Drive1 =
      Place(new QComboBox(&window), "Drive1", scale, 2880, 6240, design.listWidth, 315);
  chooser.Command1 =
      Place(new QPushButton("OK", &window), "Command1", scale, design.buttonLeft, 720, 1335, 375);
  chooser.Command2 = Place(new QPushButton("Cancel", &window), "Command2", scale, design.buttonLeft,
                           1200, 1335, 375);

  FillDriveList(chooser);
  chooser.directory = ReadableStart(startDirectory);
  chooser.directoryOnDrive[DriveOf(chooser.directory)] = chooser.directory;
  ShowDriveOf(chooser, chooser.directory);
  FillDirectoryList(chooser);
  FillFileList(chooser);
  chooser.Label4->setText(chooser.directory);
  return chooser;
}

void FillPatternBox(FileChooser& chooser) {
  chooser.Combo1->clear();
  for (const char* pattern : kPatterns) chooser.Combo1->addItem(QString::fromLatin1(pattern));
}

void SetFilePattern(FileChooser& chooser, const QString& pattern) {
  chooser.pattern = pattern;
  FillFileList(chooser);
}

void ChoosePattern(FileChooser& chooser, int entry) {
  if (entry < 0 || entry >= chooser.Combo1->count()) return;
  chooser.Combo1->setCurrentIndex(entry);
  const QString pattern = chooser.Combo1->itemText(entry);
  chooser.Combo1->setEditText(pattern);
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
  chooser.Text1->setText(chooser.File1->count() > 0 ? chooser.File1->item(0)->text() : QString());
  chooser.Label4->setText(chooser.directory);
  ShowDriveOf(chooser, chooser.directory);
  return true;
}

void ChangeDrive(FileChooser& chooser, int entry, const MessageSink& report) {
  const QString root = chooser.Drive1->itemData(entry).toString();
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
  QObject::connect(c->Combo1, &QComboBox::activated, &context,
                   [c](int entry) { ChoosePattern(*c, entry); });
  QObject::connect(c->Drive1, &QComboBox::activated, &context,
                   [c, report](int entry) { ChangeDrive(*c, entry, report); });
  QObject::connect(
      c->Dir1, &QTreeWidget::itemActivated, &context,
      [c, report](QTreeWidgetItem* item) { ChangeDirectory(*c, DirectoryOfEntry(*item), report); });
  QObject::connect(c->File1, &QListWidget::itemSelectionChanged, &context,
                   [c] { TakeSelectedFileName(*c); });
  QObject::connect(c->File1, &QListWidget::itemClicked, &context,
                   [c] { TakeSelectedFileName(*c); });
  QObject::connect(c->File1, &QListWidget::itemDoubleClicked, &context, [c, ok] {
    TakeSelectedFileName(*c);
    ok();
  });
  QObject::connect(c->Command1, &QPushButton::clicked, &context, [ok] { ok(); });
  QObject::connect(c->Command2, &QPushButton::clicked, &context, [cancel] { cancel(); });
}

void DisconnectFileChooser(QObject& context, FileChooser& chooser) {
  for (QObject* control :
       std::initializer_list<QObject*>{chooser.Combo1, chooser.Drive1, chooser.Dir1, chooser.File1,
                                       chooser.Command1, chooser.Command2, chooser.Text1}) {
    QObject::disconnect(control, nullptr, &context, nullptr);
  }
}

QString DirectoryOfEntry(const QTreeWidgetItem& item) {
  return item.data(0, kPathRole).toString();
}

QString SelectedFileName(const FileChooser& chooser) {
  const QList<QListWidgetItem*> selected = chooser.File1->selectedItems();
  return selected.isEmpty() ? QString() : selected.front()->text();
}

void TakeSelectedFileName(FileChooser& chooser) {
  const QString name = SelectedFileName(chooser);
  if (!name.isEmpty()) chooser.Text1->setText(name);
}

}  // namespace kelvara
