// The physics peer workload: spinning props, boxes dropped onto a floor, counting triggers.
#pragma once

/// Builds n props turning 100 degrees a second about their own y in their frame hook, m unit
/// boxes of mass 1 dropped in rows of 10 onto a static 400 × 1 × 400 floor (top at y 0) and k
/// sphere triggers of radius 1 that count entries; runs 600 frames of 1/60 s (physics at 50
/// steps a second) and prints one row: build time, mean frame cost, trigger entries, boxes
/// below the floor at the end, and the physics module's own share of its steps (bringing
/// Bullet up to date, writing placements back, contacts) beside Bullet's step.
void runPhysicsPeerBench(int n, int m, int k);
