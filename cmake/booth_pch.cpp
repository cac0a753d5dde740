// The source of a target that only compiles booth_pch.h for others to reuse.
