#include "app/Startup.h"

int main(int argc, char** argv) { return RunQuorin(argc, argv); }
