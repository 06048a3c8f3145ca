#include "data/ResultBuffer.h"
#include "shell/UserInterface.h"

namespace tarvex {

void cResultBuffer::SaveMeasurement(IMessages&, IWaitWindow&) {}
void cResultBuffer::LoadMeasurement(IMessages&, IWaitWindow&, cMeasSettings&) {}

}  // namespace tarvex
