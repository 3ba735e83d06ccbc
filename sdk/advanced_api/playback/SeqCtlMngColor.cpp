/*
 * Runs the inherited colour stage with one fixed rule set, and shuts down in its own destructor
 * before the base parts go.
 */
#include "playback/SeqCtlMngColor.h"

namespace {
const QuarroColorRules kSeqRules{"CSeqColorConvMng", false, true, false, false, true};
}

CSeqColorConvMng::CSeqColorConvMng(CRawCtlMng* owner, const COpenClLoader* openCl)
    : CQuarroColorConvMng(owner, openCl, kSeqRules) {}

CSeqColorConvMng::~CSeqColorConvMng() { Shutdown(); }
