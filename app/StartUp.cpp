#include "app/StartUp.h"

#include <QApplication>

#include "app/MainWindow.h"

namespace vintrel {

int startUp(int argc, char** argv) {
  // The program takes nothing from its command line; the toolkit gets only the program name.
  int toolkitArgc = argc > 0 ? 1 : 0;
  QApplication application(toolkitArgc, argv);
  // Creating the window creates the result document and its engine on this thread first.
  MainWindow window;
  window.show();
  const int code = QApplication::exec();
  window.shutDown();
  return code;
}

}  // namespace vintrel
