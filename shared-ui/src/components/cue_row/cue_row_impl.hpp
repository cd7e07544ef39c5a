#pragma once
// Filled in by the row component.
