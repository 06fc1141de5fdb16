// The progress store's cost on this machine's disk: what a save takes on the main thread.
#pragma once

/// Opens a file store in a new temporary folder, saves 300 values over 5 keys one by one, then
/// 30 batches of 10, and prints one row: mean and longest save, mean batch, and the largest the
/// store's files grew to.
void runStoreBench();
