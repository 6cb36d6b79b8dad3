// Threshold rules of alarm schemes 1, 3 and 5.
