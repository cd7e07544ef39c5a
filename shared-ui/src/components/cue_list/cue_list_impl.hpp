#pragma once
// Filled in by the list component.
