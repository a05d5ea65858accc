/*
 * Sets up a frameless picture that stretches to its box and emits a signal on left-button presses.
 */
#include "app/ClickablePicture.h"

#include <QMouseEvent>

namespace vintrel {

ClickablePicture::ClickablePicture(QWidget* parent) : QLabel(parent) {
  setScaledContents(true);
  setFrameShape(QFrame::NoFrame);
}

void ClickablePicture::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit leftButtonPressed();
  // Every press still reaches QLabel, so default handling runs too.
  QLabel::mousePressEvent(event);
}

}  // namespace vintrel
