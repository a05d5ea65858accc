#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace vintrel {

// The rows of the result list: five texts each. Rows are only ever appended, never removed or
// sorted.
class ResultListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kColumns = 5;
  using Row = std::array<QString, kColumns>;

  ResultListModel(QStringList titles, std::array<Qt::Alignment, kColumns> alignments,
                  QObject* parent = nullptr);

  // Appends rows at the end in one step; returns the index of the first.
  int appendRows(std::vector<Row>&& rows);
  void setCell(int row, int column, const QString& text);
  QString cell(int row, int column) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  QStringList titles_;
  std::array<Qt::Alignment, kColumns> alignments_;
  std::vector<Row> rows_;
};

}  // namespace vintrel
