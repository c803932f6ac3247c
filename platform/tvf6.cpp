// Placeholder so the layer has a source until its pieces arrive.
