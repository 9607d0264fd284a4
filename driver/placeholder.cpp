// Built until the simulated driver has sources of its own.
