#pragma once
// The application object shared by the app tests: one TQuorinApplication per
// process, made before the first test, with settings kept in a temporary
// folder so that tests never touch the user's own.

#include <QString>
#include <QStringList>

class TQuorinApplication;

TQuorinApplication* TestApplication();
// The start-up steps the application object's constructor recorded.
QStringList ConstructorStartupSteps();
// A folder that lives as long as the test program.
QString TestTemporaryFolder();
