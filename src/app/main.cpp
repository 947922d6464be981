#include "app/RazaradodOvi.h"

#include <fontconfig/fontconfig.h>

#include <thread>

int main(int argc, char **argv)
{
    // Reading the font configuration takes longer than connecting to the
    // display; a thread reads it meanwhile, before the window's first text
    // needs it. The toolkit then finds it read.
    std::thread(FcInit).detach();
    RazaradodOvi app(argc, argv);
    return app.run();
}
