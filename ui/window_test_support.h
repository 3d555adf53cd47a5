// Helpers for the window tests: drive the controls as a user does (mouse clicks, double clicks,
// typing, menu picks) and collect the messages a window shows.
#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTreeWidget>
#include <string>

namespace kelvara::testsupport {

// The texts a window showed, in order, in place of message boxes, and each one's detail line
// (empty where it has none).
struct MessageLog {
  QStringList texts;
  QStringList details;
  // Any window with a `messageHook` (the main window, the light-curve view).
  template <typename Window>
  void Attach(Window& window) {
    window.messageHook = [this](const QString& text, const QString& detail) {
      texts << text;
      details << detail;
    };
  }
  QStringList Take() {
    QStringList taken = texts;
    texts.clear();
    details.clear();
    return taken;
  }
};

// A path as the dialogs show it (absolute, clean, symbolic links kept).
inline QString DialogPath(const std::string& path) {
  return QDir(QString::fromStdString(path)).absolutePath();
}

inline void Click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// A check box toggles only when its indicator or text is hit; its centre may be empty space.
inline void ClickCheckBox(QCheckBox* box) {
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
}

inline void TypeInto(QLineEdit* box, const QString& text) {
  box->setFocus();
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Delete);
  QTest::keyClicks(box, text);
}

// Opens `menu` from the window's menu bar and clicks `action` in it.
inline void PickMenu(QMainWindow& window, QMenu* menu, QAction* action) {
  QMenuBar* bar = window.menuBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
  QTRY_VERIFY(menu->isVisible());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

// Opens a combo box's list and clicks entry `entry` in it, as a user picking from the list does.
inline void ChooseEntry(QComboBox* box, int entry) {
  box->showPopup();
  QAbstractItemView* view = box->view();
  QTRY_VERIFY(view->isVisible());
  const QModelIndex index = view->model()->index(entry, box->modelColumn());
  view->scrollTo(index);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
  QTRY_VERIFY(!view->isVisible());
}

inline QStringList Entries(const QListWidget* list) {
  QStringList names;
  for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
  return names;
}

inline QPoint EntryCentre(const QAbstractItemView* view, const QModelIndex& index) {
  return view->visualRect(index).center();
}

inline void ClickEntry(QListWidget* list, int row) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    EntryCentre(list, list->model()->index(row, 0)));
}

inline void DoubleClickEntry(QListWidget* list, int row) {
  const QPoint at = EntryCentre(list, list->model()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
}

// The directory-list entry whose path is `path`, or null.
inline QTreeWidgetItem* DirectoryEntry(QTreeWidget* list, const QString& path) {
  for (QTreeWidgetItemIterator it(list); *it != nullptr; ++it) {
    if ((*it)->data(0, Qt::UserRole).toString() == path) return *it;
  }
  return nullptr;
}

// The directory list's entries from top to bottom: their texts and depths (0 = root).
inline QStringList DirectoryTexts(QTreeWidget* list) {
  QStringList texts;
  for (QTreeWidgetItemIterator it(list); *it != nullptr; ++it) texts << (*it)->text(0);
  return texts;
}

// Enters a directory as a user does: a double click on its entry in the directory list.
inline bool DoubleClickDirectory(QTreeWidget* list, const QString& path) {
  QTreeWidgetItem* item = DirectoryEntry(list, path);
  if (item == nullptr) return false;
  list->scrollToItem(item);
  const QPoint at = list->visualItemRect(item).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
  return true;
}

// Deferred deletions (a window closed by its frame) take effect.
inline void FlushDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

}  // namespace kelvara::testsupport
