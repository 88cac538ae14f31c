// Registers the compiled-in resources of a static build.
#include <QtGlobal>

int InitQuorinResources() {
  Q_INIT_RESOURCE(Quorin);
  return 1;
}
