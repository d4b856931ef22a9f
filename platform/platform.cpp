// Linux layer: filled in by the front end.
