// The first module the main script runs: marks when the page's own code begins, for the start-up
// benchmark's breakdown of the time before the first screen.
performance.mark('kvx:script-start');
