// The first columns of a table kept in view while the others scroll sideways: a second view of
// the same model and selection lies over the table's left edge and shows only those columns,
// scrolling up and down with the table. (The technique of Qt's "Frozen Column" example.)
#pragma once

#include <QObject>

class QTableView;

namespace kelvara {

class FrozenColumns : public QObject {
 public:
  // Keeps columns 0 .. count-1 of `table` in view; lives as long as the table (its child).
  FrozenColumns(QTableView& table, int count);

  // Call after the table's model got new columns or rows: the overlay follows their widths.
  void update();

  QTableView* view() const { return frozen_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeOverlay();

  QTableView& table_;
  QTableView* frozen_ = nullptr;
  int count_ = 0;
};

}  // namespace kelvara
