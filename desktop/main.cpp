// tarvex: the desktop program.
#include "shell/ui/Desktop.h"

int main(int argc, char** argv) {
    return tarvex::ui::RunDesktop(argc, argv);
}
