/*
 * Shows a modal box with no owner, the fixed title and plain text, and blocks in its own event
 * loop until the user closes it.
 */
#include "app/MessageBox.h"

#include <QMessageBox>

#include "app/AppTexts.h"
#include "app/QtText.h"

namespace vintrel {

void ShowMessage(const Text& text) {
  QMessageBox box;
  box.setWindowTitle(ToQString(app_texts::kMessageTitle));
  box.setText(ToQString(text));
  box.setTextFormat(Qt::PlainText);
  box.setIcon(QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace vintrel
