#pragma once
// The game's data-driven constants, addressed by group and index. The constants file is not
// read yet: the table is empty and every lookup answers 0.

int GetConstant(int group, int index);
