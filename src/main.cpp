#include "run.h"

// Command-line arguments are ignored: the program behaves the same with any.
int main() { qm::run(); }
