#include "launcher/game/GameStart_win.h"

// Placeholder until the game start task lands: nothing starts yet.
void BeginGameStart() {}
