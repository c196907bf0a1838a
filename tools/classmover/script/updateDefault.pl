addLine();
