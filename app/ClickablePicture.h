#pragma once

#include <QLabel>

namespace vintrel {

// A picture that stretches to fill its box and reports presses of the left button.
class ClickablePicture : public QLabel {
  Q_OBJECT
 public:
  explicit ClickablePicture(QWidget* parent = nullptr);

 signals:
  void leftButtonPressed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace vintrel
