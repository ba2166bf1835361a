#include "ffb/FFBEngine.h"

#include <algorithm>

#include "ffb/Preset.h"

FFBEngine::FFBEngine() { Preset().Apply(*this); }

void FFBEngine::UpdateRimTarget() {
    m_targetRimNm = std::max(static_cast<double>(target_rim_nm), 1.0);
    m_targetRimNmInv = 1.0 / m_targetRimNm;
}
