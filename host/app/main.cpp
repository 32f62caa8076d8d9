#include "app/run.h"

int main() { return kelvora::app::run(); }
