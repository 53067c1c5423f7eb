// The toolkit's floor: the smallest Qt dialog, started the way tk318-config starts, for the
// benchmark to measure tk318-config's start and memory against.
#include <QApplication>
#include <QDialog>
#include <QPushButton>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QDialog dlg;
    dlg.setWindowTitle(QStringLiteral("Floor"));
    QPushButton button(QStringLiteral("OK"), &dlg);
    QObject::connect(&button, &QPushButton::clicked, &dlg, &QDialog::accept);
    dlg.exec();
    return 0;
}
