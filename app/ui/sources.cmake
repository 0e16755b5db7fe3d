# The entry, the root shell and the screens, with the images they show.
target_sources(app PRIVATE
    main.h main.cpp
    ui/theme.h ui/theme.cpp
    ui/icons.h ui/icons.cpp
    ui/widgets.h ui/widgets.cpp
    ui/page_stack.h ui/page_stack.cpp
    ui/desktop_services.h ui/desktop_services.cpp
    ui/portal_link.h ui/portal_link.cpp
    ui/workspace.h ui/workspace.cpp
    ui/workspace_overview.cpp
    ui/workspace_sections.cpp
    ui/workspace_listing.h ui/workspace_listing.cpp
    ui/workspace_actions.cpp
    ui/workspace_profile.cpp
    ui/event_editors.h ui/event_editors.cpp
    ui/resources.qrc
)
