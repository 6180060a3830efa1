// The least a program of Qt Core can do: make the application object and
// end. What the one-shot send costs at the least while it is one.
#include <QCoreApplication>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  return 0;
}
