#pragma once

#include <QLabel>

namespace vintrel {

// A transparent label that wraps its lines at the font's pixel height rather than at the font's
// (much taller) line spacing, so the notice's wrapped lines fit its 56-pixel box like the
// original's. Lines of the text are separated by CR LF or LF.
class NoticeLabel : public QLabel {
  Q_OBJECT
 public:
  explicit NoticeLabel(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vintrel
