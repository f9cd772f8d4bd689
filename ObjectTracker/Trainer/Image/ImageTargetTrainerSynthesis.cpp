// The synthetic-view step of the image target trainer.  The multiple view
// generator that renders those views is not part of this build: the step is
// reached only with Config.MVG.Enabled (off by default, and no exported
// function switches it on), adds nothing and reports that it added nothing,
// after which the training run goes on with the picture's own keypoints.
#include "ObjectTracker/Trainer/Image/ImageTargetTrainer.h"

namespace ZELKSDK {

bool ImageTargetTrainer::synthesizeKeypoints(const ZELKVision::GrayImage& /*paddedImage*/,
                                             const ZELKVision::Point2i& /*paddingOffset*/,
                                             const TargetGeometry& /*geometry*/,
                                             ImageTargetDetectableData& /*record*/) {
  return false;
}

}  // namespace ZELKSDK
