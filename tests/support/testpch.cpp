// The target that compiles testpch.h once for every test target to reuse.
