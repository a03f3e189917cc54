// program/web.cpp — the entry point of the page: the DOS program on the browser's backend. The
// page takes no options but the address's ?seed=N, which the backend reads.
#include "game/startup.h"
#include "platform/web/web.h"

int main() { return platform::web::Run(game::ProgramMain); }
