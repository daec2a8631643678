#include "PassEngine.h"

// Placeholder until the vectorised engine lands: the reference algorithm.
std::unique_ptr<PassEngine> makeFastEngine()
{
    return makeReferenceEngine();
}
