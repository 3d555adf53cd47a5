/*
 * Lays a second view, itself a child of the table, over the table's left edge and keeps the two in
 * step through signals: scroll positions travel both ways, column widths and row heights only from
 * the table to the overlay. Width changes, resizes and shows of the table all end in placeOverlay,
 * which works out the rectangle afresh from the table's current sizes. The table needs its model
 * before construction, because model and selection model are read there once.
 */
#include "ui/frozen_columns.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace kelvara {

FrozenColumns::FrozenColumns(QTableView& table, int count)
    : QObject(&table), table_(table), count_(count) {
  frozen_ = new QTableView(&table);
  frozen_->setObjectName(QStringLiteral("frozenColumns"));
  frozen_->setModel(table.model());
  frozen_->setSelectionModel(table.selectionModel());
  frozen_->setSelectionBehavior(table.selectionBehavior());
  frozen_->setSelectionMode(table.selectionMode());
  frozen_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  frozen_->setFocusPolicy(Qt::NoFocus);
  frozen_->verticalHeader()->hide();
  frozen_->verticalHeader()->setDefaultSectionSize(table.verticalHeader()->defaultSectionSize());
  frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A scroll bar counts rows or pixels depending on this mode, so both views must share it for the
  // values exchanged below to mean the same position.
  frozen_->setVerticalScrollMode(table.verticalScrollMode());
  frozen_->setFrameShape(QFrame::NoFrame);
  // A thin line at its right edge shows where the scrolled columns pass under it.
  frozen_->setStyleSheet(QStringLiteral("QTableView { border-right: 1px solid palette(mid); }"));
  table.viewport()->stackUnder(frozen_);
  table.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

  // The two connections do not chase each other: setValue emits valueChanged only when the value
  // really changes.
  connect(table.verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
          &QAbstractSlider::setValue);
  connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, table.verticalScrollBar(),
          &QAbstractSlider::setValue);
  connect(table.horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int size) {
            if (column < count_) frozen_->setColumnWidth(column, size);
            placeOverlay();
          });
  connect(table.verticalHeader(), &QHeaderView::sectionResized, this,
          [this](int row, int, int size) { frozen_->setRowHeight(row, size); });
  table.installEventFilter(this);
  update();
  frozen_->show();
}

void FrozenColumns::update() {
  for (int c = 0; c < table_.model()->columnCount(); ++c) {
    frozen_->setColumnHidden(c, c >= count_);
    if (c < count_) frozen_->setColumnWidth(c, table_.columnWidth(c));
  }
  placeOverlay();
}

bool FrozenColumns::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &table_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    placeOverlay();
  }
  // Passes on the base result, so the table still handles the event itself.
  return QObject::eventFilter(watched, event);
}

void FrozenColumns::placeOverlay() {
  int width = 0;
  for (int c = 0; c < count_ && c < table_.model()->columnCount(); ++c) {
    width += table_.columnWidth(c);
  }
  const int frame = table_.frameWidth();
  const int left =
      frame + (table_.verticalHeader()->isVisible() ? table_.verticalHeader()->width() : 0);
  // The viewport begins below the horizontal header, hence the sum of both heights. With a frame
  // of 1, a row header of 30 and columns of 80 and 60 pixels, the overlay starts at x = 31 and is
  // 141 wide.
  frozen_->setGeometry(left, frame, width + 1,
                       table_.viewport()->height() + table_.horizontalHeader()->height());
  frozen_->setVisible(width > 0);
}

}  // namespace kelvara
