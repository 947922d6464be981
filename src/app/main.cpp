#include "app/RazaradodOvi.h"

int main(int argc, char **argv)
{
    RazaradodOvi app(argc, argv);
    return app.run();
}
