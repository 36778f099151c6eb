// The lattice's start as the program makes it, for a build of the lattice alone: the processor
// checked first, then a step. Prints "refused: no SSE2" (the instruction set the check names)
// and ends with status 1 where the check refuses the processor; prints "stepped" and ends with
// status 0 after the step elsewhere. Nothing before the check may need what it checks for.
#include <cstdio>

#include "spring_grid.h"

int main()
{
    if (const char *missing = StepMissingInstructionSet()) {
        std::printf("refused: no %s\n", missing);
        return 1;
    }
    ResetLattice(640, 480);
    StepSprings(640, 480, 16, 16);
    std::printf("stepped\n");
    return 0;
}
