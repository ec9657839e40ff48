// The frame's printing commands: Print (24337) hands the printout of the
// view shown to the frame's printer after the print dialog, Print Setup
// (24338) edits the printer's page settings, Print Preview (208) shows the
// printout in a modal preview window. All three use the frame's one printer
// object, which keeps its settings between them.
#pragma once

class command_router_c;
class main_window_c;

class print_commands_c {
public:
    explicit print_commands_c(main_window_c& frame);

    // Gives the router the handlers of the three commands.
    void add_handlers(command_router_c& router);

    void print();
    void print_setup();
    void preview();

private:
    main_window_c& frame_;
};
