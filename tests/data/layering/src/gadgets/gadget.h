#pragma once
// Fixture of the layering test: a library folder without a level.
