/*
 * A read-only table model for Qt views whose rows hold five texts each, with titles and per-column
 * alignments fixed at construction. appendRows adds a batch of rows under a single insert
 * notification, and setCell edits one cell and signals that change. data and headerData serve the
 * texts and the alignments, and each alignment is combined with vertical centring.
 */
#include "app/ResultListModel.h"

namespace vintrel {

ResultListModel::ResultListModel(QStringList titles, std::array<Qt::Alignment, kColumns> alignments,
                                 QObject* parent)
    : QAbstractTableModel(parent), titles_(std::move(titles)), alignments_(alignments) {}

int ResultListModel::appendRows(std::vector<Row>&& rows) {
  // The new rows start at the old row count, which is also returned when nothing is added; for
  // example, 3 rows plus 2 gives the insert range 3 to 4 and returns 3.
  const int first = static_cast<int>(rows_.size());
  if (rows.empty()) return first;
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
  endInsertRows();
  return first;
}

void ResultListModel::setCell(int row, int column, const QString& text) {
  // A row or column out of range is ignored, and no signal is sent.
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= kColumns) {
    return;
  }
  rows_[row][column] = text;
  const QModelIndex at = index(row, column);
  // Only the display role is reported as changed, so views redraw just this cell.
  emit dataChanged(at, at, {Qt::DisplayRole});
}

QString ResultListModel::cell(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= kColumns) {
    return QString();
  }
  return rows_[row][column];
}

int ResultListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant ResultListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
      return rows_[index.row()][index.column()];
    case Qt::TextAlignmentRole:
      return static_cast<int>((alignments_[index.column()] | Qt::AlignVCenter).toInt());
    default:
      return QVariant();
  }
}

QVariant ResultListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return QVariant();
  switch (role) {
    case Qt::DisplayRole:
      // Columns past the given titles get an empty header.
      return section < titles_.size() ? titles_[section] : QString();
    case Qt::TextAlignmentRole:
      return static_cast<int>((alignments_[section] | Qt::AlignVCenter).toInt());
    default:
      return QVariant();
  }
}

Qt::ItemFlags ResultListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Valid cells can be selected but never edited.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace vintrel
